// The agent's core as the link library carries it: built once when the
// library loads, it records the link's software version and the database
// versions of its maps engine under the product key of the desktop machine,
// each value only when it differs. Nothing here fails the load.
#pragma once

namespace zava {

extern const char* const kZavaSoftwareVersion;  // "160725"
// The link's software version, for code inside the library; not exported.
const char* ZavaSoftwareVersion();

class AgentCore {
public:
    AgentCore();
};

}  // namespace zava
