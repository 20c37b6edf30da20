#include "screens/splash/token_check.h"

TokenCheck classifyProfileAnswer(const RawApiResponse &answer)
{
    if (answer.success)
        return answer.data && !answer.data->isNull() && !answer.data->isUndefined() ? TokenCheck::valid
                                                                                      : TokenCheck::refused;
    const int status = answer.statusCode.value_or(0);
    return status >= 400 && status <= 499 ? TokenCheck::refused : TokenCheck::unreachable;
}
