/*
 * Shows one topic and keeps it in step with follow changes made elsewhere. bind() fills the
 * labels, hands the topic to the follow button and sets the tap action inherited from TapRow. A
 * change announced by TopicInteractionNotifier comes back through the same bind(), so the counts
 * and the button are refreshed together.
 */
#include "screens/search/topic_row.h"

#include "config/theme_palette.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"
#include "providers/explore/topic_interaction_notifier.h"
#include "screens/search/discovery_navigation.h"
#include "screens/search/topic_follow_button.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

TopicRow::TopicRow(QWidget *parent)
    : TapRow(parent), _name(new ElidedLabel), _description(new ElidedLabel), _counts(new PlainLabel),
      _follow(new TopicFollowButton)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QFont bold = _name->font();
    bold.setPixelSize(15);
    bold.setBold(true);
    _name->setFont(bold);
    QFont small = _description->font();
    small.setPixelSize(13);
    _description->setFont(small);
    setFontStyle(_counts, 12);
    texts->addWidget(_name);
    texts->addWidget(_description);
    texts->addWidget(_counts);
    row->addLayout(texts, 1);
    row->addWidget(_follow, 0, Qt::AlignVCenter);
    followTheme(this, [this] {
        setTextColor(_name, AppColors::textPrimary());
        setTextColor(_description, AppColors::textSecondary());
        setTextColor(_counts, AppColors::textTertiary());
    });
    // The notifier reaches every connected row, so each compares the id with its own. Passing
    // `this` as the context ends the connection when the row is destroyed.
    connect(&TopicInteractionNotifier::instance(), &TopicInteractionNotifier::onFollowChanged, this,
            [this](const Topic &topic) {
        if (topic.id == _topicId)
            bind(topic);
    });
}

QString TopicRow::countsText() const
{
    return _counts->text();
}

void TopicRow::bind(const Topic &topic)
{
    _topicId = topic.id;
    _name->setText(QLatin1Char('#') + topic.name);
    const QString description = topic.description.value_or(QString());
    _description->setText(description);
    // Hidden rather than left blank, so that a topic without a description takes no empty line in
    // the layout.
    _description->setVisible(!description.isEmpty());
    // With 12 posts and 340 followers this reads "12 条帖子 · 340 人关注".
    _counts->setText(QString::number(topic.postCount) + QStringLiteral(" 条帖子 · ")
                     + QString::number(topic.followerCount) + QStringLiteral(" 人关注"));
    _follow->setTopic(topic);
    // The tap can come long after bind() returned, so the action holds its own copy of the name
    // and not the `topic` reference.
    const QString name = topic.name;
    setOnTap([this, name] { DiscoveryNavigation::openTopic(this, name); });
}
