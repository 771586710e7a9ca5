// SPDX-License-Identifier: GPL-3.0-or-later
// The run of one point whose lines follow from the reference points: nD
// 1.5e20 at E_inj 610 keV, the best point of the reference run.
#pragma once

#include <string>
#include <vector>

#include "cli_runner.h"

namespace zantroc_test {

// The final report of the reference run, whose best point is this one.
inline const std::string Reference_report =
    Crlf({"", "*********************Final best solution*********************",
          "nD= 1.50E+0020  ne= 1.82E+0020  E_inj(keV)=610  E_equi(keV)=114 Q=  1.80",
          "Beta=0.444 Pfusion= 9.826E+0005 Pinput= 5.464E+0005  Poutput= 1.529E+0006",
          "Ye=-0.166  Gpa=0.679", "nT/nD(%)=1.089  nHe3/nD(%)=2.186  SHP= 1.97E+0006  SNP= 1.29E+0006",
          "TDexpsp=340.098  Tct= 6.766  TDexp=62.079",
          "Rp=4.50 r=13.50 W=27 L=424.1 H=451.1 Vreactor=59358.3 Pe_plant(MW)=-15057",
          "PfnDDm3/Pfusion(%)= 9.78 PfnDTm3/Pfusion(%)=48.67",
          "*******************************End***************************"});

inline const std::vector<std::string> One_point_arguments = {"--nd-min", "15", "--nd-max", "15",
                                                             "--einj-min", "61", "--einj-max", "61"};

// Everything zantroc-cli writes for it.
inline const std::string One_point_output =
    Crlf({"nD= 1.50E+0020",
          "Current best solution: nD= 1.50E+0020  E_inj(keV)=610  E_equi(keV)=114  Q= 1.80"}) +
    Reference_report;

}  // namespace zantroc_test
