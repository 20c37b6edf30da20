#pragma once

#include <QWidget>

// The orange strip a chat shows under its bar while the real-time channel is
// not connected: a small spinner and "正在重新连接...". Its owner shows and
// hides it as the connection goes and comes.
class ReconnectBanner : public QWidget {
public:
    explicit ReconnectBanner(QWidget *parent = nullptr);
};
