#pragma once

#include "platform/providers/state_notifier.h"
#include "platform/providers/state_notifier_provider.h"
#include "providers/community/community_list_state.h"

#include <QString>

#include <qcorotask.h>

class CommunityApiService;

// Keeps the community square: the signed-in user's communities and the
// featured communities, or the results of a search in place of the latter.
// Every load asks the server; nothing is cached. An unsuccessful answer is
// not a failure here: it yields an empty list. A load that cannot read its
// answers keeps the lists shown and sets the error.
//
// UI thread only. Loads and searches may overlap: each carries a generation,
// and the answer of one that a later load or search has overtaken is dropped,
// so the list always shows what was asked for last. Operations never throw.
class CommunityListNotifier final : public StateNotifier<CommunityListState> {
public:
    static constexpr int featuredLimit = 20;
    static constexpr int searchLimit = 50;
    static const QString loadFailedText; // "社群加载失败，请重试"

    explicit CommunityListNotifier(CommunityApiService &api);

    // The own communities and the first featured page, requested together.
    QCoro::Task<> loadInitial();
    // Replaces the discovered list with the communities matching `keyword`.
    QCoro::Task<> search(QString keyword);

private:
    CommunityApiService &_api;
    quint64 _generation = 0;
};

// Lives for the whole run, so the square shows its last lists at once when
// it is opened again.
extern const StateNotifierProvider<CommunityListNotifier> communityListProvider;
