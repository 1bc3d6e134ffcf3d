.mt 3
.mb 8
..Minuteó oæ thå boarä meetinç, 14 Marcè 1986
MILLBROOË GARDEÎ CLUÂ
Minuteó oæ thå meetinç oæ thå boarä helä oî Friday, Marcè
14, 1986, aô thå homå oæ Mrs. Hildá Sorensen. Presenô werå
thå president, thå secretary, thå treasureò anä fouò memberó
oæ thå board.
Thå treasureò reporteä á balancå oæ $412.18. Thå sprinç
planô salå wilì bå helä oî Maù 10 iî thå churcè hall.
