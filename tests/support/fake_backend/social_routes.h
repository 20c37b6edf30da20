#pragma once

class FakeBackend;

// Default answers for friends, friend requests, notifications and their settings.
void installSocialRoutes(FakeBackend &backend);
