#pragma once

#include <memory>

class Navigator;
class NavigatorHandle;

// While it lives, code without a screen (the session ending, a forced update)
// navigates the application's navigator through the API client's global key.
class ApiNavigatorAttachment {
public:
    explicit ApiNavigatorAttachment(Navigator *navigator);
    ~ApiNavigatorAttachment();
    ApiNavigatorAttachment(const ApiNavigatorAttachment &) = delete;
    ApiNavigatorAttachment &operator=(const ApiNavigatorAttachment &) = delete;

private:
    std::unique_ptr<NavigatorHandle> _handle;
};
