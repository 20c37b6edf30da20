/*
 * Writes out the privacy policy as a fixed sequence of calls to the base class's block builders,
 * all in the constructor. A heading opens each section with a divider, and below it come
 * paragraphs, numbered clauses with a bold lead, or bullets. The order of the calls is the order
 * on the page, and _finish() has to be the last of them. Only the support address comes from
 * elsewhere; the rest is literal text.
 */
#include "screens/profile/legal/privacy_policy_screen.h"

#include "config/app_config.h"

PrivacyPolicyScreen::PrivacyPolicyScreen(QWidget *parent) : LegalDocumentPage(QStringLiteral("隐私政策"), parent)
{
    // The date is typed text, and section nine tells readers it changes with the policy, so edit
    // it together with the wording.
    _buildSection(QStringLiteral("最后更新日期：2026-05-26"),
                  QStringLiteral("感谢您使用卡沃（Karvo，以下简称“我们”或“本应用”）。我们深知个人信息对您的重要性，"
                                 "将按照法律法规的要求，采取相应的安全保护措施，尽力保护您的个人信息安全。"));

    _buildHeading(QStringLiteral("一、信息收集"));
    _buildParagraph(QStringLiteral("为向您提供服务，我们会在以下场景中收集您的信息："));
    // Clause numbers are part of the strings and not counted by the code; a clause inserted after
    // 1.2 means renumbering 1.3 to 1.5 by hand.
    _buildBoldParagraph(QStringLiteral("1.1 注册信息"),
                        QStringLiteral("注册账号时，我们会收集您的用户名和电子邮箱地址。"));
    _buildBoldParagraph(QStringLiteral("1.2 用户生成内容"),
                        QStringLiteral("您发布的帖子、评论、点赞、分享以及上传的图片和视频等内容。"));
    _buildBoldParagraph(QStringLiteral("1.3 设备信息"),
                        QStringLiteral("设备型号、操作系统版本、设备标识符、IP 地址和网络类型等信息。"));
    _buildBoldParagraph(QStringLiteral("1.4 使用日志"),
                        QStringLiteral("访问时间、浏览记录、搜索记录以及与其他用户和内容的互动记录。"));
    _buildBoldParagraph(QStringLiteral("1.5 Cookie 和类似技术"),
                        QStringLiteral("我们会使用 Cookie 和类似技术保存登录状态、记录偏好设置。"));

    _buildHeading(QStringLiteral("二、信息使用"));
    _buildParagraph(QStringLiteral("我们会将收集的信息用于以下用途："));
    // The bullets read as one list: each ends in "；" and the last in "。", so appending one also
    // changes the mark of the item before it.
    _buildBullet(QStringLiteral("提供、维护和改进本应用的各项服务；"));
    _buildBullet(QStringLiteral("发送服务通知，例如验证码邮件和账号安全提醒；"));
    _buildBullet(QStringLiteral("处理您的请求、咨询和投诉；"));
    _buildBullet(QStringLiteral("分析服务的使用情况，以改善产品体验；"));
    _buildBullet(QStringLiteral("防范欺诈行为，发现和处理安全问题；"));
    _buildBullet(QStringLiteral("履行法律法规规定的义务；"));
    _buildBullet(QStringLiteral("在去标识化处理后用于统计分析。"));

    _buildHeading(QStringLiteral("三、信息存储"));
    _buildParagraph(QStringLiteral("我们会采取合理措施保存您的信息："));
    _buildBoldParagraph(
        QStringLiteral("3.1 数据加密"),
        QStringLiteral("数据在传输和存储过程中均经过加密，密码以加盐哈希的形式保存，任何人都无法查看明文。"));
    _buildBoldParagraph(QStringLiteral("3.2 存储位置"), QStringLiteral("您的信息存储在中华人民共和国境内的服务器上。"));
    // The 30 days are words only; nothing here is tied to them. The 30 days in section ten are a
    // separate period, for answering requests.
    _buildBoldParagraph(QStringLiteral("3.3 保留期限"),
                        QStringLiteral("我们仅在实现本政策所述目的所必需的期限内保留您的信息。账号注销后，"
                                       "我们会在 30 天内删除或匿名化处理您的个人信息。"));

    _buildHeading(QStringLiteral("四、用户权利（GDPR 与中国个人信息保护法）"));
    _buildParagraph(
        QStringLiteral("根据欧盟《通用数据保护条例》（GDPR）和《中华人民共和国个人信息保护法》，您对自己的个人信息享有"
                       "以下权利："));
    // Screen names such as "设置 - 隐私设置" are quoted as plain text, so renaming a screen means
    // editing these clauses too.
    _buildBoldParagraph(QStringLiteral("4.1 访问权"),
                        QStringLiteral("您可以在“设置 - 隐私设置”中查看和管理您的隐私信息。"));
    _buildBoldParagraph(QStringLiteral("4.2 更正权"), QStringLiteral("您可以在“编辑个人资料”页面更正您的个人信息。"));
    // Clause 2.3 of the user agreement quotes the same settings path.
    _buildBoldParagraph(QStringLiteral("4.3 删除权（被遗忘权）"),
                        QStringLiteral("您可以在“设置 - 账号注销”中注销账号并删除您的个人信息。"));
    _buildBoldParagraph(QStringLiteral("4.4 数据可携带权"),
                        QStringLiteral("您可以联系客服，申请获取您的个人信息副本。"));
    _buildBoldParagraph(QStringLiteral("4.5 反对权"), QStringLiteral("您有权反对我们出于特定目的处理您的个人信息。"));
    _buildBoldParagraph(QStringLiteral("4.6 限制处理权"),
                        QStringLiteral("在特定情形下，您有权要求我们限制处理您的个人信息。"));
    _buildBoldParagraph(QStringLiteral("4.7 撤回同意权"),
                        QStringLiteral("您可以随时撤回此前作出的同意，撤回不影响撤回前基于同意已进行的处理。"));

    _buildHeading(QStringLiteral("五、Cookie 政策"));
    // Clause 1.5 also covers Cookie use for login state and preferences, so change the two
    // together.
    _buildParagraph(QStringLiteral("我们使用 Cookie 和类似技术实现以下功能："));
    _buildBullet(QStringLiteral("保持您的登录状态和会话；"));
    _buildBullet(QStringLiteral("记住您的偏好设置，例如语言和主题；"));
    _buildBullet(QStringLiteral("统计和分析服务的使用情况；"));
    _buildBullet(QStringLiteral("保护您的账号安全。"));
    _buildParagraph(QStringLiteral("您可以在系统或浏览器中管理或禁用 Cookie，但这可能导致部分功能无法正常使用。"));

    _buildHeading(QStringLiteral("六、第三方服务"));
    _buildParagraph(QStringLiteral("我们不会出售您的个人信息。仅在以下情形中，我们可能会共享您的信息："));
    _buildBoldParagraph(QStringLiteral("6.1 服务提供商"),
                        QStringLiteral("为我们提供技术支持的服务提供商，他们须遵守严格的保密义务。"));
    _buildBoldParagraph(QStringLiteral("6.2 法律要求"),
                        QStringLiteral("根据法律法规、诉讼或政府主管部门的强制性要求。"));
    _buildBoldParagraph(
        QStringLiteral("6.3 业务转让"),
        QStringLiteral("在合并、收购或资产出售时，您的信息可能随之转移，我们会要求接收方继续受本政策约束。"));
    _buildBoldParagraph(QStringLiteral("6.4 匿名数据"),
                        QStringLiteral("经过匿名化处理、无法识别个人身份的汇总统计数据。"));

    _buildHeading(QStringLiteral("七、儿童隐私（COPPA 合规声明）"));
    _buildParagraph(QStringLiteral("我们非常重视对未成年人个人信息的保护："));
    // Two ages apply: the service is not meant for those under 13, and a user of 13 still needs a
    // guardian's consent until 14. The user agreement repeats the 13.
    _buildBullet(QStringLiteral("本服务不面向 13 周岁以下的儿童，我们不会故意收集儿童的个人信息；"));
    _buildBullet(QStringLiteral("如家长或监护人发现儿童向我们提供了个人信息，可联系我们删除；"));
    _buildBullet(QStringLiteral("未满 14 周岁的未成年人使用本服务，须事先取得其监护人的同意。"));

    _buildHeading(QStringLiteral("八、数据安全"));
    _buildParagraph(QStringLiteral("我们采取以下措施保护您的信息安全："));
    _buildBullet(QStringLiteral("对数据的传输和存储进行加密；"));
    _buildBullet(QStringLiteral("实施严格的访问控制，仅授权人员可以访问个人信息；"));
    _buildBullet(QStringLiteral("定期进行安全评估和渗透测试；"));
    _buildBullet(QStringLiteral("对员工进行数据安全和隐私保护培训。"));
    _buildParagraph(QStringLiteral(
        "请理解，任何安全措施都无法做到绝对安全。如发生个人信息安全事件，我们会依法及时告知您并向主管部门报告。"));

    _buildHeading(QStringLiteral("九、隐私政策更新"));
    _buildParagraph(QStringLiteral("本政策如有重大变更，我们会通过应用内通知或电子邮件告知您，并更新本页顶部的日期。"
                                   "变更后您继续使用本应用，即表示您同意更新后的政策。"));

    _buildHeading(QStringLiteral("十、联系我们"));
    _buildParagraph(QStringLiteral("如您对本政策或您的个人信息有任何疑问，可以通过以下方式联系我们："));
    // The address is joined on before the block escapes its text, so it shows as selectable text
    // and not as a link. The user agreement makes the same call, so both pages name the same
    // address.
    _buildBullet(QStringLiteral("电子邮箱：") + AppConfig::supportEmail());
    _buildParagraph(QStringLiteral("我们将在收到您的请求后 30 天内予以答复。"));

    // The appendix carries no number, so a section added before it leaves this title alone.
    _buildHeading(QStringLiteral("附录：法律依据"));
    _buildBullet(QStringLiteral("《中华人民共和国个人信息保护法》（2021 年 11 月 1 日起施行）"));
    _buildBullet(QStringLiteral("《中华人民共和国数据安全法》（2021 年 9 月 1 日起施行）"));
    _buildBullet(QStringLiteral("《中华人民共和国网络安全法》（2017 年 6 月 1 日起施行）"));
    _buildBullet(QStringLiteral("欧盟《通用数据保护条例》（GDPR，2018 年 5 月 25 日起生效）"));
    _buildBullet(QStringLiteral("美国《儿童在线隐私保护法》（COPPA，1998 年颁布）"));
    _finish();
}
