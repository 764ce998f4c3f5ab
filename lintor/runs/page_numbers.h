#pragma once
// The three test pages by number, as the main window counts them: the page
// a run shows, the page host's place, and the slots of PagePassed and
// PageRunFlags (slot 0 stays unused).
namespace lintor {

inline constexpr int kLinePage = 1;
inline constexpr int kServicesPage = 2;
inline constexpr int kBertPage = 3;

}  // namespace lintor
