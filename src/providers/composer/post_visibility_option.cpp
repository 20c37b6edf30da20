/*
 * Holds the fixed list of audiences, built once on first use, and looks labels up in it; the first
 * entry doubles as the fallback, so the list must never be empty.
 */
#include "providers/composer/post_visibility_option.h"

const QList<PostVisibilityOption> &PostVisibilityOption::all()
{
    static const QList<PostVisibilityOption> options{{QStringLiteral("public"), QStringLiteral("公开")},
                                                     {QStringLiteral("friends"), QStringLiteral("仅好友")}};
    return options;
}

QString PostVisibilityOption::labelFor(const QString &value)
{
    for (const PostVisibilityOption &option : all()) {
        if (option.value == value)
            return option.label;
    }
    return all().first().label;
}
