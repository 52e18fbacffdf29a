#pragma once

#include "services/SoapFixture.h"

#include <QByteArray>
#include <QString>

namespace zelta::soap::test {

// The fixture contract registered for the life of one test.
struct FixtureUnit {
    FixtureUnit() { services::SoapFixture::registerUnit(); }
    ~FixtureUnit() { services::SoapFixture::unregisterUnit(); }
};

// Whether `needle` occurs in the XML text (for short, exact fragments).
inline bool has(const QByteArray& xml, const char* needle) {
    return xml.contains(needle);
}

} // namespace zelta::soap::test
