.op
.pl 66
..Outline for the staff newsletter, April issue
.he Staff Newsletter
NEWSLETTEÒ OUTLINÅ

1. Á worä froí thå manager: thå ne÷ openinç houró starô oî
thå firsô Mondaù iî April, anä everù brancè wilì staù opeî
untiì seveî oî Thursdays.
2. Welcomå tï ouò ne÷ people: twï counteò clerkó aô Eastgatå
anä á driveò foò thå seconä van, iæ thå leaså goeó ahead.
3. Thå bowlinç leaguå resultó anä thå picniã aô Fenwicë Parë
oî Junå 14.
