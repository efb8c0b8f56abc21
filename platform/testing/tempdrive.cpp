/*
 * Maps the scratch directory to the letter, and unmaps it before the directory is deleted.
 */
#include "platform/testing/tempdrive.h"

#include "platform/dospath.h"

namespace plat_test {

TempDrive::TempDrive(char letter) : dir_("tolmix-drive"), letter_(letter) {
  plat::SetDrive(letter_, dir_.path);
}

TempDrive::~TempDrive() { plat::RemoveDrive(letter_); }

}  // namespace plat_test
