/*
 * Sorts a profile answer by what it proves about the token: a success without a usable body is
 * refused like a 401, while a 500 or a missing status leaves the question open.
 */
#include "screens/splash/token_check.h"

TokenCheck classifyProfileAnswer(const RawApiResponse &answer)
{
    if (answer.success)
        return answer.data && !answer.data->isNull() && !answer.data->isUndefined() ? TokenCheck::valid
                                                                                    : TokenCheck::refused;
    const int status = answer.statusCode.value_or(0);
    // A time-out or a rate limit says nothing about the token.
    if (status == 408 || status == 429)
        return TokenCheck::unreachable;
    return status >= 400 && status <= 499 ? TokenCheck::refused : TokenCheck::unreachable;
}
