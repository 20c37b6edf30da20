#pragma once

#include <QString>

// The text of a counter on a post: nothing below 1, the number below 1000,
// thousands with one decimal cut toward zero and "K" below 10000, and
// ten-thousands with one decimal and "万" from there on (there is no larger
// unit). A whole value is written without ".0"; a value is never rounded up.
QString formatKarvoCompactCount(qint64 count);
