/* Subject: loan payment calculator for the office */
#include <stdio.h>

main()
{
    printf("Payment: %.2f\n", 1000.0 * 0.01 / (1.0 - 0.3));
}
