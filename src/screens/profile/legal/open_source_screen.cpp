/*
 * Shows an introduction and then one headed block for each entry of components(): the name as
 * title, a licence line and the description. The list can be read without building the screen, and
 * the constructor simply walks it, so a new entry needs no layout code.
 */
#include "screens/profile/legal/open_source_screen.h"

OpenSourceScreen::OpenSourceScreen(QWidget *parent) : LegalDocumentPage(QStringLiteral("开源许可"), parent)
{
    _buildSection(QStringLiteral("开源组件列表"),
                  QStringLiteral("本应用使用了以下开源项目和库，在此向所有开源贡献者表示感谢。"
                                 "各开源组件的完整许可协议文本可在其各自的项目仓库中查看。"));
    for (const Component &component : components()) {
        _buildHeading(component.name);
        _buildParagraph(QStringLiteral("许可证：") + component.licence);
        _buildParagraph(component.description);
    }
    _finish();
}

const QList<OpenSourceScreen::Component> &OpenSourceScreen::components()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Entries are filled by position as name, licence, description; all three are strings,
    // so a swapped pair would still compile and show in the wrong place.
    static const QList<Component> list{
        {QStringLiteral("Qt 6（Qt Widgets、Qt GUI、Qt SVG）"), QStringLiteral("GNU LGPL v3"),
         QStringLiteral("跨平台的应用程序与界面开发框架。本应用的窗口、界面、主题、图片解码和图标绘制都基于它构建。")},
        {QStringLiteral("Qt Network 与 Qt WebSockets"), QStringLiteral("GNU LGPL v3"),
         QStringLiteral(
             "Qt 的网络模块，提供 HTTP 请求、TLS 加密连接和 WebSocket。本应用用它完成全部网络通信和实时消息。")},
        {QStringLiteral("QCoro"), QStringLiteral("MIT License"),
         QStringLiteral(
             "为 Qt 提供 C++20 协程支持的库。本应用用它以清晰的顺序代码编写网络请求、数据库访问等异步流程。")},
        {QStringLiteral("SQLite"), QStringLiteral("公有领域（Public Domain）"),
         QStringLiteral(
             "轻量、可靠的嵌入式 SQL 数据库引擎。本应用用它在本机缓存时间线、会话和消息，以及实时消息的发件箱。")},
        {QStringLiteral("QtKeychain"), QStringLiteral("BSD 3-Clause License"),
         QStringLiteral("访问系统密钥环与凭据存储的 Qt 库。本应用用它安全地保存登录凭证。")},
        {QStringLiteral("Qt Multimedia"), QStringLiteral("GNU LGPL v3"),
         QStringLiteral("Qt 的音视频模块。本应用用它播放提示音和帖子中的视频。")},
        {QStringLiteral("Noto Sans CJK"), QStringLiteral("SIL Open Font License 1.1"),
         QStringLiteral("支持中日韩文字的开源字体。在系统未提供中文字体时，本应用用它显示中文。")},
    };
    return list;
}
