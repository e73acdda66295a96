#pragma once

/// Has the toolkit draw its own windows, such as the list that a page's drop-down opens, in its
/// theme's dark variant, as the pages are: its light default would stand out over a dark page.
/// Call once, after the toolkit has started.
void StylePopupsLikeThePages();
