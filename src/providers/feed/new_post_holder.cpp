#include "providers/feed/new_post_holder.h"

void NewPostHolder::setValue(std::optional<Post> value)
{
    const bool same = value.has_value() == _value.has_value() && (!value || value->toJson() == _value->toJson());
    _value = std::move(value);
    if (!same)
        Q_EMIT changed();
}
