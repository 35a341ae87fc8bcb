// The GD3 tag a tune exported as VGM carries, the same from fmtune export and from the editor:
// the tune's title (else its file name without folder and extension), its author, and its speed
// and tick rate as notes.
#ifndef FMTUNE_HOST_COMMON_EXPORT_TAGS_H
#define FMTUNE_HOST_COMMON_EXPORT_TAGS_H

#include <cstdint>
#include <string>

#include "playback/exports/vgm_log.h"

// `image` is a checked tune image; `name` how the user knows it (a path, "built-in tune").
vgm::Tags exportTags(const uint8_t* image, const std::string& name);

#endif
