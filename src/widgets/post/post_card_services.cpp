/*
 * Keeps the installed services in one function-local static, empty until install() replaces it;
 * app() hands out a copy.
 */
#include "widgets/post/post_card_services.h"

namespace {

PostCardServices &installedPostCardServices()
{
    static PostCardServices installed;
    return installed;
}

} // namespace

PostCardServices PostCardServices::app()
{
    return installedPostCardServices();
}

void PostCardServices::install(PostCardServices services)
{
    installedPostCardServices() = std::move(services);
}
