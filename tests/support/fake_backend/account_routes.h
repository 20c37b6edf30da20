#pragma once

class FakeBackend;

// Default answers for accounts, push devices, identity roles, reports and
// blocks. Sign-in and registration hand out tokens that the token gate accepts.
void installAccountRoutes(FakeBackend &backend);
