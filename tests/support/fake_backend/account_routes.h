#pragma once

#include "support/fake_backend/fake_backend.h"

#include <QtGlobal>

// Default answers for accounts, push devices, identity roles, reports and
// blocks. Sign-in and registration hand out tokens that the token gate accepts.
void installAccountRoutes(FakeBackend &backend);

// A sign-in or registration answer: a new token of `userId` that the token
// gate accepts, and that user with the e-mail and user name of the request.
FakeBackend::Handler signInAnswer(FakeBackend &backend, qint64 userId);
