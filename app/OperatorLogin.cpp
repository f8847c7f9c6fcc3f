#include "app/OperatorLogin.h"

#include "app/OperatorPassword.h"
#include "app/SystemParams.h"

namespace {
constexpr int kPasswordProtection = 131;
}

int loginLevelForEntry(
    const QString& entered, const SystemParams& params, const QString& advancedCode, const QDateTime& now)
{
    if (!advancedCode.isEmpty()) {
        QString code = advancedCode;
        if (params[kPasswordProtection] != 0)
            code += now.toString(QStringLiteral("MMddhh"));
        if (entered == code)
            return 2;
    }
    return passwordMatches(params, entered) ? 1 : 0;
}
