#pragma once

#include <memory>

// For objects that are not QObjects: hand out a weak token before a co_await
// and check it after; it expires when the owner is destroyed.
class AliveGuard {
public:
    class Token {
    public:
        bool alive() const { return !_flag.expired(); }
        explicit operator bool() const { return alive(); }

    private:
        friend class AliveGuard;
        explicit Token(std::weak_ptr<const bool> flag) : _flag(std::move(flag)) {}
        std::weak_ptr<const bool> _flag;
    };

    Token token() const { return Token(_flag); }

private:
    std::shared_ptr<const bool> _flag = std::make_shared<const bool>(true);
};
