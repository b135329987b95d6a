// Marks what the mapvault shared library exports; everything else stays inside it.
#pragma once
#define MAPVAULT_API __attribute__((visibility("default")))
