#pragma once

class QPushButton;
class QWidget;

// The small "⋯" at the end of a post's heading (a card, a quote-thread
// segment) that opens the post's actions; named "更多" for the pointer.
QPushButton *compactMoreButton(QWidget *parent);
