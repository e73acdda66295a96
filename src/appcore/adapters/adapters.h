#pragma once

// Every earlier version of the published interfaces, and the "FnTable:" tables of plain functions.
// They keep no object of their own, but call whichever latest one was cached last.

/// Registers them all. Call it once.
void RegisterAdapters();

/// Looks up the latest objects. Call it when they are registered, and after replacing one.
void CacheLatestInterfaces();
