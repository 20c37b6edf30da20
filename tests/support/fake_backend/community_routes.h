#pragma once

class FakeBackend;

// Default answers for communities, their management and their group chat.
void installCommunityRoutes(FakeBackend &backend);
