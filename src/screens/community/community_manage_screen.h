#pragma once

#include "models/community_announcement.h"
#include "models/community_ban.h"
#include "models/community_join_request.h"
#include "models/community_member.h"
#include "services/api/api_response.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

#include <qcorotask.h>

class CommunityApiService;
class QAbstractButton;
class QDialog;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

// Lets the owner and the administrators of a community handle join
// requests, announcements, members and roles, and the ban list, in four
// tabs. The four lists load side by side when the screen opens; after an
// action only the affected list reloads, keeping the old rows until the new
// ones arrive. The screen does not check the user's role: the server decides,
// and a refusal shows its message and changes nothing. UI thread only; every
// awaited step checks that the screen still exists.
class CommunityManageScreen : public QWidget {
    Q_OBJECT
public:
    enum class Tab { requests, announcements, members, bans };

    explicit CommunityManageScreen(qint64 communityId, QWidget *parent = nullptr);

    qint64 communityId() const { return _communityId; }
    QTabBar *tabBar() const { return _tabs; }
    QWidget *tabPage(Tab tab) const;
    bool isLoading(Tab tab) const;
    const QList<CommunityJoinRequest> &requests() const { return _requests; }
    const QList<CommunityAnnouncement> &announcements() const { return _announcements; }
    const QList<CommunityMember> &members() const { return _members; }
    const QList<CommunityBan> &bans() const { return _bans; }
    const QSet<qint64> &requestsInFlight() const { return _requestsInFlight; }

private:
    template<typename T>
    QCoro::Task<> loadList(QCoro::Task<RawApiResponse> request, QString key, QList<T> *target, bool *loading, Tab tab);
    QCoro::Task<> decideRequest(qint64 requestId, bool approve);
    void _showFailure(const RawApiResponse &response, const QString &fallback);
    void _showPlainFailure(const QString &text);
    // Awaits a dialog's request with its submit button disabled: a failure is
    // shown and the dialog stays; success closes it and reloads its tab.
    QCoro::Task<> _submitDialog(QPointer<QDialog> form, QPointer<QAbstractButton> submit,
                                QCoro::Task<RawApiResponse> call, QString fallback,
                                QCoro::Task<> (CommunityManageScreen::*reload)());
    void updateTabTitles();
    void render(Tab tab);
    void _buildRequestsTab(QVBoxLayout *column);
    void _buildAnnouncementsTab(QVBoxLayout *column);
    void _buildMembersTab(QVBoxLayout *column);
    void _buildBansTab(QVBoxLayout *column);

    qint64 _communityId;
    CommunityApiService &_api;
    QList<CommunityJoinRequest> _requests;
    QList<CommunityAnnouncement> _announcements;
    QList<CommunityMember> _members;
    QList<CommunityBan> _bans;
    bool _requestsLoading = true;
    bool _announcementsLoading = true;
    bool _membersLoading = true;
    bool _bansLoading = true;
    QSet<qint64> _requestsInFlight;
    QTabBar *_tabs;
    QStackedWidget *_pages;
    QList<QVBoxLayout *> _columns;
    QCoro::Task<> _loadAll();
    QCoro::Task<> _loadRequests();
    QCoro::Task<> _loadAnnouncements();
    QCoro::Task<> _loadMembers();
    QCoro::Task<> _loadBans();
    QCoro::Task<> _handleApprove(qint64 requestId);
    QCoro::Task<> _handleReject(qint64 requestId);
    QCoro::Task<> _handleDeleteAnnouncement(qint64 announcementId);
    QCoro::Task<> _handleSetRole(qint64 userId, QString role);
    // Asks first: a member removed by a slip of the hand would have to ask to join again.
    QCoro::Task<> _handleKick(qint64 userId, QString name);
    QCoro::Task<> _handleUnban(qint64 userId);
    void _showCreateAnnouncementDialog();
    // From a member's menu the dialog comes with that member's id filled in.
    void _showBanDialog(std::optional<qint64> userId = std::nullopt);
    QCoro::Task<bool> _requireSuccess(QCoro::Task<RawApiResponse> call,
                                      QString fallback = QStringLiteral("操作失败，请重试"));
    // "3/7 9:05" from the value's own fields; empty without a value.
    static QString _formatTime(const std::optional<QDateTime> &time);
    friend class CommunityManageScreenTestAccess;
};
