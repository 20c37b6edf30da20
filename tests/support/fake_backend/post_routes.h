#pragma once

class FakeBackend;

// Default answers for posts, timelines, comments, topics, search and recommendations.
void installPostRoutes(FakeBackend &backend);
