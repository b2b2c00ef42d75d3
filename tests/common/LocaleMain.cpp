#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>

// Takes the locale from the environment, as the Qt application does, so the
// same tests also run under a locale with a comma decimal separator.
int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::setlocale(LC_ALL, "");
    if (std::getenv("TARNWICK_EXPECT_COMMA_DECIMAL") != nullptr &&
        std::strcmp(std::localeconv()->decimal_point, ",") != 0) {
        std::cerr << "The comma-decimal locale is missing (generate de_DE.UTF-8).\n";
        return 1;
    }
    return RUN_ALL_TESTS();
}
