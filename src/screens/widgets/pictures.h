#pragma once

// Registers the icons and pictures built into the screens library (":/icons/…",
// ":/pictures/…"); a static library's resources are not registered by themselves.
void initPictures();
