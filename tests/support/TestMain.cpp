#include "framework/ComApartment.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// COM once per test program, on the thread that runs the tests.
class ComEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override { m_apartment = std::make_unique<ComApartment>(); }
    void TearDown() override { m_apartment.reset(); }

  private:
    std::unique_ptr<ComApartment> m_apartment;
};
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ComEnvironment);
    return RUN_ALL_TESTS();
}
