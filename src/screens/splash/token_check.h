#pragma once

#include "services/api/api_response.h"

// What the server's answer to the profile request says about a stored session.
enum class TokenCheck {
    valid,       // the profile came back
    refused,     // the server answered and turned the session down
    unreachable, // no answer, or the server failed: says nothing about the session
};

// A refusal is an answer of 400-499 (but 408 and 429) or a success without a
// profile; anything else that is not a success (no status, time-outs, 408,
// 429, 5xx) is unreachable.
TokenCheck classifyProfileAnswer(const RawApiResponse &answer);
