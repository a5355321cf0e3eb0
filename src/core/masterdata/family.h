#pragma once

namespace MasterData {

// The five code-and-name tables of the program. A ticket names a row of each; it
// names two places, its origin and its destination.
enum class Family { Goods, Customers, Drivers, Places, VehicleTypes };
constexpr int FamilyCount = 5;

} // namespace MasterData
