// The sections the generic edits treat apart.
#pragma once

// A delete that runs inside an update is validated like a caller's delete.
bool delete_validated_inside_update(const char *xpath);
// Update-or-add updates these whether or not they are stored (their read
// answers through a handler).
bool update_or_add_always_updates(const char *xpath);
// Update-or-add updates these once more after adding them.
bool update_or_add_updates_after_adding(const char *xpath);
