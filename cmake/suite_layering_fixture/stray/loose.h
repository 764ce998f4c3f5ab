#pragma once
// Refused: a folder without a place in the layers.
