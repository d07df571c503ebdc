// Small software-surface helpers shared by the sheet and the composition.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

struct SDL_Surface;

namespace skyduel::tools {

// A blank RGBA canvas; null on failure.
SDL_Surface* CreateCanvas(int width, int height);

void FillRect(SDL_Surface* canvas, int x, int y, int w, int h, std::uint32_t rgb);
void FillChecker(SDL_Surface* canvas, int x, int y, int w, int h);

// Alpha-blends sprite onto canvas with its top-left corner at (x, y).
void BlendAt(SDL_Surface* sprite, SDL_Surface* canvas, int x, int y);

// Mirrors the sprite left to right in place (the game flips the enemy plane).
void FlipHorizontally(SDL_Surface* sprite);

std::string ReadFile(const std::filesystem::path& path);

}  // namespace skyduel::tools
