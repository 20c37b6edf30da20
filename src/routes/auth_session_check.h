#pragma once

#include "routes/route_generator.h"

class ProviderContainer;

// The guard's view of the session: signed in while the session notifier holds
// both a token and a user. Read when a page is built, never followed.
RouteGenerator::SessionCheck authSessionCheck(ProviderContainer &container);
