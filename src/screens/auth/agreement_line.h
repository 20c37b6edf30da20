#pragma once

#include <QString>

class QWidget;
class TextSpanLine;

// "<lead>《用户协议》和《隐私政策》" with the two titles opening the legal
// pages through the navigator of `parent`.
TextSpanLine *makeAgreementLine(const QString &lead, bool underlineLinks, int pixelSize, QWidget *parent);
