#pragma once

#include <QList>
#include <QString>

enum class FeedTrackType { recommended, following };

// One timeline of the feed tab: what it is, its label in the track bar and
// the key the feed state knows it by.
struct FeedTrack {
    FeedTrackType type;
    QString label;
    QString trackKey;

    bool operator==(const FeedTrack &other) const { return type == other.type; }

    // The two timelines, in the order the bar shows them.
    static const QList<FeedTrack> &all()
    {
        static const QList<FeedTrack> tracks{
            {FeedTrackType::recommended, QStringLiteral("推荐"), QStringLiteral("recommended")},
            {FeedTrackType::following, QStringLiteral("关注"), QStringLiteral("following")},
        };
        return tracks;
    }
};
