#pragma once
// The lowest folder: a layout both the connection and the files use.
