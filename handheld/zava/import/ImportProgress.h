// The progress callback of the handheld-side imports: context, subject,
// step, detail and second detail; any text may be null. The published form
// of the importer's interface, kept at that edge; long jobs inside the tree
// take a progress::Report (utils/Progress.h).
#pragma once

using ImportProgressCallback = void (*)(void* context, const char16_t* subject, const char16_t* step, const char16_t* detail,
                                        const char16_t* detail2);
