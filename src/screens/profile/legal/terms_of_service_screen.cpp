/*
 * Writes out the user agreement in its constructor through the block builders of
 * LegalDocumentPage. An introduction comes first, then ten numbered sections made of paragraphs,
 * numbered clauses and, for the conduct rules and the contact address, bullets. The page only
 * displays: opening or scrolling it records no consent here.
 */
#include "screens/profile/legal/terms_of_service_screen.h"

#include "config/app_config.h"

TermsOfServiceScreen::TermsOfServiceScreen(QWidget *parent) : LegalDocumentPage(QStringLiteral("用户协议"), parent)
{
    _buildSection(
        QStringLiteral("最后更新日期：2026-05-26"),
        QStringLiteral(
            "欢迎使用卡沃（Karvo，以下简称“本应用”或“我们”）。在注册或使用本应用之前，请仔细阅读本用户协议"
            "（以下简称“本协议”）。本协议是您与本应用运营方之间就使用本应用所订立的协议，对双方均具有约束力。"));

    // Section numbers are typed into the titles, so a section inserted in the middle means
    // renumbering the later ones by hand.
    _buildHeading(QStringLiteral("一、接受条款"));
    // The compiler joins adjacent literals with no space or line break between them, so the split
    // text still forms one paragraph.
    _buildParagraph(
        QStringLiteral("当您注册账号、登录或以任何方式使用本应用时，即表示您已阅读、理解并同意接受本协议的全部内容。"
                       "如您不同意本协议的任何条款，请不要注册或使用本应用。"));
    // The age of 13 also stands in section seven of the privacy policy; keep the two in step.
    _buildParagraph(
        QStringLiteral("您保证已年满 13 周岁或达到您所在地区法律规定的最低年龄，并保证注册时提供的资料真实、完整、"
                       "准确，且在资料变更时及时更新。"));

    _buildHeading(QStringLiteral("二、账号管理"));
    _buildBoldParagraph(
        QStringLiteral("2.1 账号创建"),
        QStringLiteral("注册账号需要一个有效的电子邮箱地址并设置密码。每个电子邮箱地址只能注册一个账号。"));
    _buildBoldParagraph(
        QStringLiteral("2.2 账号安全"),
        QStringLiteral("您应妥善保管账号密码，不得将其告知他人。如发现账号被盗用或存在安全隐患，请立即通知我们。"
                       "因您保管不善造成的损失由您自行承担。"));
    _buildBoldParagraph(
        QStringLiteral("2.3 账号注销"),
        QStringLiteral("您可以随时在“设置 - 账号注销”中注销账号。账号注销后，与该账号相关的数据将被永久删除，"
                       "且无法恢复。"));

    _buildHeading(QStringLiteral("三、用户行为规范"));
    // Ends in a colon and leads into the seven bullets. The paragraph after them refers back to
    // "上述规范", so it has to stay behind the list.
    _buildParagraph(QStringLiteral("您在使用本应用时须遵守法律法规和社会公德，不得从事以下行为："));
    _buildBullet(QStringLiteral("发布违法、暴力、色情、赌博或其他有害信息；"));
    _buildBullet(QStringLiteral("冒充他人或其他机构，或虚构身份信息；"));
    _buildBullet(QStringLiteral("发送垃圾信息或未经许可的广告；"));
    _buildBullet(QStringLiteral("上传或传播病毒、木马等恶意代码；"));
    _buildBullet(QStringLiteral("未经授权访问本应用的系统、数据或他人账号；"));
    _buildBullet(QStringLiteral("使用自动化程序批量抓取本应用的内容或数据；"));
    _buildBullet(QStringLiteral("侵犯他人的知识产权、隐私权或其他合法权益。"));
    _buildParagraph(QStringLiteral("对于违反上述规范的内容，我们有权在不事先通知的情况下进行审核、删除或屏蔽，"
                                   "并视情节对相关账号采取限制措施。"));

    _buildHeading(QStringLiteral("四、知识产权"));
    _buildBoldParagraph(
        QStringLiteral("4.1 我们的权利"),
        QStringLiteral("本应用的名称、标识、界面设计、程序代码及文字内容均受法律保护，未经许可不得使用。"));
    _buildBoldParagraph(
        QStringLiteral("4.2 用户内容许可"),
        QStringLiteral("您在本应用发布的内容，其权利仍归您所有。发布即表示您授予我们一项非独占、全球范围内、"
                       "免使用费的许可，仅用于运营、展示和改进本服务。"));
    _buildBoldParagraph(QStringLiteral("4.3 第三方权利"),
                        QStringLiteral("您保证所发布的内容不侵犯任何第三方的权利；如因此引发纠纷，由您自行承担责任。"));

    _buildHeading(QStringLiteral("五、免责声明"));
    _buildParagraph(
        QStringLiteral("本服务按“现状”提供。我们不保证服务不会中断，也不保证服务的安全性、无错误或信息的准确性。"));
    _buildParagraph(
        QStringLiteral("用户发布的内容仅代表其个人观点，不代表本应用的立场。您应自行判断相关内容并承担使用风险。"));

    _buildHeading(QStringLiteral("六、责任限制"));
    _buildParagraph(
        QStringLiteral("在法律允许的最大范围内，我们不对因使用或无法使用本服务而产生的任何间接、附带、特殊或后果性损害"
                       "承担责任。"));

    _buildHeading(QStringLiteral("七、服务变更和终止"));
    _buildParagraph(QStringLiteral("我们可能根据业务需要变更、暂停或终止部分或全部服务；对于违反本协议的账号，"
                                   "我们有权暂停或终止其使用。"));

    _buildHeading(QStringLiteral("八、协议修改"));
    // Promises notice before a change takes effect, which section nine of the privacy policy does
    // not say, so the two texts are not interchangeable.
    _buildParagraph(
        QStringLiteral("本协议如有重大变更，我们会在生效前通过应用内通知或电子邮件告知您。变更生效后您继续使用本应用，"
                       "即视为接受修改后的协议。"));

    _buildHeading(QStringLiteral("九、适用法律和争议解决"));
    _buildParagraph(QStringLiteral("本协议适用中华人民共和国法律。因本协议产生的争议，双方应首先友好协商解决；"
                                   "协商不成的，任何一方均可向有管辖权的人民法院提起诉讼。"));

    _buildHeading(QStringLiteral("十、联系我们"));
    _buildParagraph(QStringLiteral("如您对本协议有任何疑问、意见或建议，可以通过以下方式联系我们："));
    // The address comes from AppConfig and is not typed here, so this page needs no edit when it
    // changes.
    _buildBullet(QStringLiteral("电子邮箱：") + AppConfig::supportEmail());
    // Adds the closing space and colours the blocks built so far, so no block may follow.
    _finish();
}
