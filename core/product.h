// The product's name, company (the registry key) and versions, as every
// layer reads them.
#pragma once
#include "resources/product.h"

inline constexpr char ProductCompany[] = SKYVANE_COMPANY;
inline constexpr char ProductName[] = SKYVANE_PRODUCT;
inline constexpr char ProductVersion[] = SKYVANE_VERSION;
