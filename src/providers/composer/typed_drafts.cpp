/*
 * Keeps unsent drafts in a hash by box key and provides one shared store per signed-in account;
 * keeping an empty draft erases its entry, and find() then gives nullopt.
 */
#include "providers/composer/typed_drafts.h"

#include "providers/auth/account_scope.h"

void TypedDrafts::keep(const QString &key, Draft draft)
{
    if (draft.text.isEmpty() && !draft.extra.has_value())
        _drafts.remove(key);
    else
        _drafts.insert(key, std::move(draft));
}

std::optional<TypedDrafts::Draft> TypedDrafts::find(const QString &key) const
{
    const auto found = _drafts.constFind(key);
    return found == _drafts.cend() ? std::nullopt : std::optional<Draft>(*found);
}

const Provider<std::shared_ptr<TypedDrafts>> typedDraftsProvider([](Ref &ref) {
    disposeWhenAccountChanges(ref);
    return std::make_shared<TypedDrafts>();
});
