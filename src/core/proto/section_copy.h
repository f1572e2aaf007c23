#pragma once

#include "korvane_app_export.h"

#include <QStringList>
#include <QStringView>

#include <google/protobuf/message.h>

// Copying fields between messages of different types by field name. Config and ModuleConfig carry
// one section each; LocalConfig and LocalModuleConfig, which a device profile embeds, hold every
// section side by side under the same field names but other tags (LocalConfig puts version at 8
// and security at 9, LocalModuleConfig shifts every section from audio on by one). Sections
// therefore move between them by json name, never by tag; a name the target lacks (Config's
// sessionkey and deviceUi, the version of the local messages) is skipped.
namespace korvane::proto {

// For each field set in `source` (non-empty, for a list), makes the field with the same json name
// in `target` a copy of it; fields not set in `source` leave `target` alone. A section is copied
// whole, with the unknown fields and unlisted enum numbers it carries; the unknown fields of
// `source` itself have no name and stay behind. Members of one oneof in `target` replace each
// other, so copying several sections into a Config leaves only the last: use copyFieldByName to
// build one envelope per section. Returns the names copied, in the tag order of `source`.
// Raises FieldAccessError, before anything changes, when a name exists in both with different
// types.
KORVANE_APP_EXPORT QStringList copyFieldsByName(
    const google::protobuf::Message& source, google::protobuf::Message& target);

// The same for the one field `name`: true when it was copied, false when it is not set in
// `source` or `target` has no field of that name. Raises FieldAccessError when `source` has no
// field `name` or the two fields differ in type.
KORVANE_APP_EXPORT bool copyFieldByName(
    const google::protobuf::Message& source, google::protobuf::Message& target, QStringView name);

} // namespace korvane::proto
