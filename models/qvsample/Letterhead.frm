%-12345X@PJL JOB NAME="Letterhead"
@PJL SET JOBATTR="@JOAU=designer"
@PJL ENTER LANGUAGE=PCLXL
) QV-FORM;1;0
letterhead: company name top left, address line bottom centre
%-12345X@PJL EOJ
%-12345X