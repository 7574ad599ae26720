// The wireless radio and wireless intrusion detection validators, also run
// by the whole-configuration validator on a candidate's sections.
#pragma once

namespace validators {

int wireless_radio_validate(int session, const char *xpath, const char *step, char *scratch, const char *xml);
int widsd_validate(int session, const char *xpath, const char *step, char *scratch, const char *xml);

// Answers whether the radios can run multi-link operation in the place of
// the platform's query, for tests; nullptr restores the platform's answer.
void radio_multi_link_capable_override(int (*capable)());

}  // namespace validators
