#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <gtest/gtest.h>

#include <ctime>
#include <ostream>
#include <string>

namespace testing_support {

// A zone the machine runs in, and its offset on 2024-05-01 at noon.
struct MachineZone {
    const char *tz;
    int offsetSeconds;
};

inline void PrintTo(const MachineZone &zone, std::ostream *out)
{
    *out << zone.tz;
}

inline auto machineZones()
{
    return testing::Values(MachineZone{"UTC", 0}, MachineZone{"Asia/Shanghai", 28800},
                           MachineZone{"America/New_York", -4 * 3600});
}

inline std::string machineZoneName(const testing::TestParamInfo<MachineZone> &info)
{
    std::string name = info.param.tz;
    for (char &c : name) {
        if (c == '/')
            c = '_';
    }
    return name;
}

// Runs a test with TZ set to its zone, and checks that the date code of Qt
// sees that zone before the test relies on it.
class MachineZoneTest : public testing::TestWithParam<MachineZone> {
protected:
    void SetUp() override
    {
        _hadTz = qEnvironmentVariableIsSet("TZ");
        _oldTz = qgetenv("TZ");
        qputenv("TZ", zone().tz);
        tzset();
        const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0), Qt::LocalTime);
        ASSERT_EQ(noon.offsetFromUtc(), zone().offsetSeconds) << "machine zone not applied: " << zone().tz;
    }

    void TearDown() override
    {
        if (_hadTz)
            qputenv("TZ", _oldTz);
        else
            qunsetenv("TZ");
        tzset();
    }

    const MachineZone &zone() const { return GetParam(); }

private:
    bool _hadTz = false;
    QByteArray _oldTz;
};

} // namespace testing_support
